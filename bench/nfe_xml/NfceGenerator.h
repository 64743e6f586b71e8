#pragma once

#include <QByteArray>

#include <cstdint>
#include <string>

// Realistic NFC-e 4.00 authorised documents (nfeProc) of 6-9 KB for the reader benchmark:
// 5-7 items with prod and imposto, payment, additional information, signature and protocol.
class NfceGenerator {
public:
    explicit NfceGenerator(std::uint32_t seed) : m_state(seed ? seed : 1) {}
    QByteArray next(int number);

private:
    std::uint32_t random();
    int between(int lo, int hi) { return lo + static_cast<int>(random() % static_cast<std::uint32_t>(hi - lo + 1)); }
    std::string digits(int count);
    std::string base64(int count);
    std::uint32_t m_state;
};

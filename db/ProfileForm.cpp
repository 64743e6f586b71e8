/*
 * Runs the window where a company profile is chosen, edited and used to open the database
 * connection. The profile rows are held in m_view, the text boxes in m_inputs, and selecting a row
 * copies it into the boxes. Show() must come first, since it opens the profile store and fills the
 * list. Edits go from Incluir() or Altera() to Ok() or Cancelar(), with m_state telling whether
 * Ok() inserts or updates. Dialogs, focus and the end of an attempt go through the host.
 */
#include "db/ProfileForm.h"

#include "db/AccessCode.h"
#include "db/Fb.h"
#include "util/Error.h"
#include "util/Paths.h"

#include <QDir>
#include <QFileInfo>

namespace db {

namespace {

const QString ErrorCaption = QStringLiteral("Erro");
const QString EmptyListError =
    QStringLiteral("A lista de empresas está vazia: não há empresa para alterar ou excluir.");

// A box's text as a column value: an empty box writes NULL.
QString columnValue(const QString& text) {
    return text.isEmpty() ? QString() : text;
}

QString keruDataFolder() {
    return QFileInfo(paths::profileDb()).absolutePath() + QStringLiteral("/dados/");
}

QString frenteDataFolder() {
    return paths::keruFrente(QStringLiteral("Database")) + QDir::separator();
}

} // namespace

const QString ProfileForm::Loopback = QStringLiteral("127.0.0.1");

ProfileForm::ProfileForm(FbConnection& connection, ProfileFormHost& host) : m_connection(connection), m_host(host) {}

// --- state --------------------------------------------------------------------------------------------

EmpresaRow ProfileForm::selected() const {
    if (m_view.current < 0 || m_view.current >= static_cast<int>(m_view.rows.size()))
        return EmpresaRow(); // id 0: no profile
    return m_view.rows[static_cast<std::size_t>(m_view.current)];
}

// A row outside the list is ignored and the old selection stays, so callers that shorten or
// replace the list set current to -1 first.
void ProfileForm::Select(int row) {
    if (row < 0 || row >= static_cast<int>(m_view.rows.size()))
        return;
    m_view.current = row;
    loadInputs();
}

void ProfileForm::loadInputs() {
    const EmpresaRow row = selected();
    m_inputs.razao = row.razao;
    m_inputs.keruIp = row.keru_ip;
    m_inputs.keruDb = row.keru_db;
    m_inputs.frenteIp = row.frente_ip;
    m_inputs.frenteDb = row.frente_db;
}

EmpresaRow ProfileForm::rowFromInputs() const {
    // Starts from the selected row so that its id, which no box shows, survives into the update.
    EmpresaRow row = selected();
    row.razao = columnValue(m_inputs.razao);
    row.keru_ip = columnValue(m_inputs.keruIp);
    row.keru_db = columnValue(m_inputs.keruDb);
    row.frente_ip = columnValue(m_inputs.frenteIp);
    row.frente_db = columnValue(m_inputs.frenteDb);
    return row;
}

void ProfileForm::setListButtons(bool enabled) {
    m_view.incluirEnabled = enabled;
    m_view.alteraEnabled = enabled;
    m_view.excluirEnabled = enabled;
    m_view.voltarEnabled = enabled;
}

// The list buttons and the editing controls are always opposites here. Unlocking the page calls
// setListButtons() alone, because it enables the buttons without opening the fields.
void ProfileForm::setEditing(bool editing) {
    m_view.panelEnabled = editing;
    setListButtons(!editing);
    m_view.okEnabled = editing;
    m_view.cancelarEnabled = editing;
    m_view.fieldsEditable = editing;
}

// --- the connection page ----------------------------------------------------------------------------

void ProfileForm::Show() {
    m_view.page = Page::Connection;
    m_profiles.open(paths::profileDb());
    m_view.rows = m_profiles.list();
    ++m_view.listRevision;
    // With no profiles Select(0) does nothing, and this -1 is what makes selected() return the row
    // with id 0 that Connect() turns down.
    m_view.current = -1;
    Select(0);
}

void ProfileForm::Connect() {
    if (m_view.connecting)
        return; // Enter or a double click while the attempt runs
    const EmpresaRow row = selected();
    if (row.id < 1) {
        m_view.waitText = QStringLiteral("Caminho inválido");
        return;
    }
    // Returns void, so each check below can show its message and leave Connect() in one statement.
    const auto error = [this](const QString& text) {
        m_host.Message(text, ErrorCaption, ProfileFormHost::Icon::Error);
    };
    if (row.frente_db.isEmpty())
        return error(QStringLiteral("Banco de dados do NFC-e não informado! Verifique as configurações!"));
    if (row.keru_db.isEmpty())
        return error(QStringLiteral("Banco de dados do KERU não informado! Verifique as configurações!"));
    // The file can only be looked for when it is on this machine, and only the exact Loopback text
    // counts as that; with any other address, the path goes unchecked.
    if (row.frente_ip == Loopback && !QFileInfo::exists(row.frente_db))
        return error(
            QStringLiteral("Banco de dados do NFC-e não encontrado! Verifique o caminho do arquivo e se ele existe!"));
    if (row.keru_ip == Loopback && !QFileInfo::exists(row.keru_db))
        return error(
            QStringLiteral("Banco de dados do KERU não encontrado! Verifique o caminho do arquivo e se ele existe!"));

    m_view.waitText = QStringLiteral("Aguarde...");
    m_view.connectText = QStringLiteral("Conectando ao banco de dados");
    m_view.waitShown = true;
    // Set before the host is called and the connection opens, so that a second Enter meanwhile
    // stops at the check at the top.
    m_view.connecting = true;
    m_host.ConnectionStarting();
    try {
        m_connection.close();
        // Only the keru database is opened here, as "address:path"; the frente fields have just
        // been checked.
        m_connection.setDatabaseName(row.keru_ip + QLatin1Char(':') + row.keru_db);
        m_connection.open(); // off the window's thread; the attempt ends at the connect timeout
        m_view.connecting = false;
    } catch (const std::exception& e) {
        // Cleared before the message is shown, so that the user can try again after a failure.
        m_view.connecting = false;
        m_connection.close();
        m_view.waitText = QStringLiteral("Erro");
        m_view.connectText = QStringLiteral("Não foi possível conectar, VERIFIQUE!");
        error(QStringLiteral("Erro na conexão com NFC-e, VERIFIQUE!\r\r") + errorText(e));
        return;
    }
    // Outside the try block, so an exception thrown by the host's follow-up is not reported as a
    // failed connection.
    m_host.Connected();
}

void ProfileForm::CancelConnection() {
    m_host.EndProgram();
}

// Returns true when the key needs no further handling. Enter on the configuration page gives
// false, and AccessCodeKey() is the method that acts on it there.
bool ProfileForm::FormKey(Key key) {
    if (m_view.page != Page::Connection)
        return key == Key::Escape; // Esc does nothing on the configuration page
    if (key == Key::Enter) {
        Connect();
        return true;
    }
    if (key == Key::Escape) { // "&Cancelar" answers Esc on this page
        CancelConnection();
        return true;
    }
    return false;
}

// --- the configuration page -------------------------------------------------------------------------

void ProfileForm::Configure() {
    m_view.page = Page::Configuration;
    // The code is asked for while the page is locked; after a correct one, later visits go
    // straight to the change button.
    if (m_view.locked) {
        m_inputs.accessCode.clear();
        m_host.Focus(ProfileFormHost::Control::AccessCode);
    } else {
        m_host.Focus(ProfileFormHost::Control::ChangeButton);
    }
}

void ProfileForm::Back() {
    m_view.page = Page::Connection;
}

void ProfileForm::AccessCodeKey(Key key) {
    if (key != Key::Enter || m_view.page != Page::Configuration)
        return;
    if (!AccessCode::Matches(m_inputs.accessCode))
        return;                  // a wrong code changes nothing and shows nothing
    m_inputs.accessCode.clear(); // not kept once it has served
    m_view.panelEnabled = true;
    m_view.locked = false;
    setListButtons(true);
    m_host.Focus(ProfileFormHost::Control::ChangeButton);
}

void ProfileForm::Incluir() {
    setEditing(true);
    // The blank row keeps id 0 until Ok() stores it, so Cancelar() and Excluir() can drop it
    // without touching the store.
    m_view.rows.push_back(EmpresaRow());
    ++m_view.listRevision;
    m_state = EditState::Insert;
    Select(static_cast<int>(m_view.rows.size()) - 1);
    m_host.Focus(ProfileFormHost::Control::CompanyName);
}

void ProfileForm::Altera() {
    // When a refused write left the state at Insert or Edit, this block is skipped: the fields
    // reopen with the typed text, m_before stays as it was, and the next Ok() repeats the same
    // kind of write.
    if (m_state == EditState::Browse) {
        if (m_view.current < 0)
            throw VexiloError(EmptyListError);
        m_before = selected();
        m_state = EditState::Edit;
    }
    setEditing(true);
    m_host.Focus(ProfileFormHost::Control::CompanyName);
}

void ProfileForm::Ok() {
    // Checked before editing ends, so the fields stay open for the missing name.
    if (m_inputs.razao.isEmpty()) {
        m_host.Message(QStringLiteral("O campo Razão Social e obrigatório!"), ErrorCaption,
                       ProfileFormHost::Icon::Error);
        m_host.Focus(ProfileFormHost::Control::CompanyName);
        return;
    }
    // Done ahead of the write, because a refused one leaves by exception and the list buttons must
    // be enabled by then for "Altera" to be reachable.
    setEditing(false);
    EmpresaRow row = rowFromInputs();
    // A refused write raises here; the row then stays in editing ("Altera" resumes it).
    if (m_state == EditState::Insert)
        row.id = m_profiles.insert(row);
    else
        m_profiles.update(row);
    // Reached only once the write has succeeded. For an insert the row now carries its new id,
    // which later updates and removals need.
    m_view.rows[static_cast<std::size_t>(m_view.current)] = row;
    m_state = EditState::Browse;
    ++m_view.listRevision;
    Select(m_view.current);
}

void ProfileForm::Cancelar() {
    setEditing(false);
    if (m_state == EditState::Insert && m_view.current >= 0) {
        m_view.rows.erase(m_view.rows.begin() + m_view.current);
        ++m_view.listRevision;
        // The last remaining row gets selected. If the new row was the only one, Select(-1) does
        // nothing and loadInputs() below blanks the boxes.
        m_view.current = -1;
        Select(static_cast<int>(m_view.rows.size()) - 1);
    } else if (m_state == EditState::Edit && m_view.current >= 0) {
        m_view.rows[static_cast<std::size_t>(m_view.current)] = m_before;
    }
    m_state = EditState::Browse;
    loadInputs();
}

void ProfileForm::Excluir() {
    if (!m_host.Confirm(QStringLiteral("Confirma a exclusão?"), QStringLiteral("Informação"),
                        ProfileFormHost::Icon::Information))
        return;
    // Tested after the confirmation, so an empty list raises its error only once the user has
    // agreed.
    if (m_view.current < 0 || m_view.rows.empty())
        throw VexiloError(EmptyListError);
    const EmpresaRow row = selected();
    // A row still being inserted has nothing stored to remove. The store goes first: if it throws,
    // the row stays in the list.
    if (row.id > 0 && m_state != EditState::Insert)
        m_profiles.remove(row.id);
    m_view.rows.erase(m_view.rows.begin() + m_view.current);
    m_state = EditState::Browse;
    ++m_view.listRevision;
    // The row that moves up into the gap is selected, or the new last one: removing index 2 of 3
    // gives min(2, 1) = 1, removing index 0 gives 0, and removing the only row gives -1.
    const int next = qMin(m_view.current, static_cast<int>(m_view.rows.size()) - 1);
    m_view.current = -1;
    Select(next);
    if (m_view.rows.empty())
        loadInputs();
}

// Changes only the two boxes passed by reference; the profile itself is written by Ok(). An
// address already typed is kept, while an empty one becomes Loopback, which makes Connect() check
// that the file exists.
void ProfileForm::locate(QString& path, QString& address, const QString& title, const QString& folder) {
    const QString chosen = m_host.OpenFile(title, folder, QStringLiteral("FDB"));
    if (chosen.isEmpty())
        return; // cancelled: nothing changes
    path = chosen;
    if (address.isEmpty())
        address = Loopback;
}

void ProfileForm::LocateKeru() {
    locate(m_inputs.keruDb, m_inputs.keruIp, QStringLiteral("Localize o banco de dados do KERU"), keruDataFolder());
}

void ProfileForm::LocateFrente() {
    locate(m_inputs.frenteDb, m_inputs.frenteIp, QStringLiteral("Localize o banco de dados do KERU NFC-e"),
           frenteDataFolder());
}

} // namespace db

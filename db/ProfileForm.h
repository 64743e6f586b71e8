#pragma once

#include "db/Profiles.h"

#include <QString>

#include <vector>

namespace db {

class FbConnection;

// What the company-profile form needs from its window: message boxes, the file dialog, the focus,
// and the two ends of its work (the connection is open; the program ends). The window shows the
// form's view before each call, so what the user reads in a message box stands behind it.
class ProfileFormHost {
public:
    enum class Icon { Error, Information };
    // The controls the form puts the focus on.
    enum class Control { CompanyName, AccessCode, ChangeButton };

    virtual ~ProfileFormHost() = default;

    // A message box with a caption, an icon and an OK button.
    virtual void Message(const QString& text, const QString& caption, Icon icon) = 0;
    // A question with the buttons Yes and No; true for Yes.
    virtual bool Confirm(const QString& text, const QString& caption, Icon icon) = 0;
    // The file-open dialog; the chosen file's full path, empty when cancelled.
    virtual QString OpenFile(const QString& title, const QString& initialDir, const QString& defaultSuffix) = 0;
    virtual void Focus(Control control) = 0;
    // A connection attempt starts now: the view (waiting texts, disabled controls) is to be painted
    // before the form waits on the server.
    virtual void ConnectionStarting() = 0;
    // The back-office connection is open: the form's work is done.
    virtual void Connected() = 0;
    // "&Cancelar" of the connection page: the program ends.
    virtual void EndProgram() = 0;
};

// The company-profile form without its window: pick a company and connect its back-office
// database (the connection page), or, behind the access code, add, change and delete profiles (the
// configuration page). The window binds its controls to inputs() and view() and forwards its
// clicks and keys here; every text the user reads is made here.
class ProfileForm {
public:
    enum class Page { Connection, Configuration };
    enum class EditState { Browse, Insert, Edit };
    // The keys the form acts on.
    enum class Key { Enter, Escape, Other };

    // The editing panel's boxes as typed (DBEdit1, DBEdit4, DBEdit2, DBEdit5, DBEdit3) and the
    // access-code box (Edit3). The window writes them as the user types.
    struct Inputs {
        QString razao;
        QString keruIp;
        QString keruDb;
        QString frenteIp;
        QString frenteDb;
        QString accessCode;
    };

    // What the window shows.
    struct View {
        Page page = Page::Connection;
        // The profile list (the grid) and its current row, -1 for none.
        std::vector<EmpresaRow> rows;
        int current = -1;
        // Counts the changes of the list: the window reads the rows again when it moves.
        int listRevision = 0;
        // The two red lines under the grid (Label3, Label4), shown together.
        QString waitText = QStringLiteral("Aguarde...");
        QString connectText = QStringLiteral("Conectando ao banco de dados");
        bool waitShown = false;
        // A connection attempt runs: "Co&nectar >>", "C&onfigurar" and the grid are disabled.
        bool connecting = false;
        // The access code is asked for ("Senha:" and its box shown) until it is given once.
        bool locked = true;
        // The editing panel (Panel1) and whether its boxes take typing.
        bool panelEnabled = false;
        bool fieldsEditable = false;
        // The configuration page's buttons.
        bool incluirEnabled = false;
        bool alteraEnabled = false;
        bool excluirEnabled = false;
        bool voltarEnabled = true;
        bool okEnabled = false;
        bool cancelarEnabled = false;
    };

    static const QString Loopback; // "127.0.0.1": the address whose files are checked on this machine

    ProfileForm(FbConnection& connection, ProfileFormHost& host);

    const Inputs& inputs() const { return m_inputs; }
    Inputs& inputs() { return m_inputs; }
    const View& view() const { return m_view; }
    EditState editState() const { return m_state; }

    // --- operations (each named after what the user does) -------------------------------------
    // The form opens: the connection page with the profile file's rows, the first one current.
    // Throws ProfileError when the file cannot be read.
    void Show();
    // Makes a row current and fills the boxes from it; a row outside the list changes nothing.
    void Select(int row);
    // "Co&nectar >>", Enter on the connection page or a double click on the grid.
    void Connect();
    // "&Cancelar" of the connection page.
    void CancelConnection();
    // "C&onfigurar" and "Voltar".
    void Configure();
    void Back();
    // A key pressed in the access-code box: Enter with the right code unlocks the page.
    void AccessCodeKey(Key key);
    // "Incluir", "Altera", "Ok", "Cancelar", "Excluir". Errors of the profile file propagate, as
    // does the refusal of "Altera" and "Excluir" on an empty list.
    void Incluir();
    void Altera();
    void Ok();
    void Cancelar();
    void Excluir();
    // The two "Localizar" buttons: the KERU database and the point of sale's.
    void LocateKeru();
    void LocateFrente();
    // A key the form sees before its controls; true when it was handled here (the controls then
    // never see it): Enter and Esc of the connection page, Esc of the configuration page.
    bool FormKey(Key key);

private:
    EmpresaRow selected() const;
    EmpresaRow rowFromInputs() const;
    void loadInputs();
    void setEditing(bool editing);
    void setListButtons(bool enabled);
    void locate(QString& path, QString& address, const QString& title, const QString& folder);

    FbConnection& m_connection;
    ProfileFormHost& m_host;
    Profiles m_profiles;
    Inputs m_inputs;
    View m_view;

    // Running values.
    EditState m_state = EditState::Browse;
    EmpresaRow m_before; // the row as it was before "Altera"
};

} // namespace db

#pragma once

#include "db/ProfileForm.h"

#include <QDialog>

#include <functional>
#include <memory>
#include <vector>

class ProfileListModel;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTableView;
class QToolButton;
class TDM;

// False while a connection attempt runs; true once the profile form has opened the back-office
// connection.
extern bool vConexaoKeruOk;

// The company-profile form: pick a company and connect its back-office database ("Conexão"), or,
// behind the access code, add, change and delete profiles ("Configurar"). The window only: what the
// form does is db::ProfileForm's, whose inputs and view the controls show.
class TFrMultEmp : public QDialog {
    Q_OBJECT
public:
    using EditState = db::ProfileForm::EditState;

    explicit TFrMultEmp(TDM& dm, QWidget* parent = nullptr);
    ~TFrMultEmp() override;

    // --- handlers --------------------------------------------------------------------------
    void FormShow();
    void BTConectarClick();
    void BTCancelarMEmpClick();
    void Button2Click(); // "C&onfigurar"
    void Button6Click(); // "Voltar"
    void Edit3KeyDown(int key);
    void Button3Click(); // "Incluir"
    void Button4Click(); // "Altera"
    void Button7Click(); // "Ok"
    void Button8Click(); // "Cancelar"
    void Button5Click(); // "Excluir"
    void sSpeedButton4Click();
    void sSpeedButton1Click();
    // True when the key was handled here (the controls then never see it).
    bool FormKeyDown(int key);

    // --- state -----------------------------------------------------------------------------
    const std::vector<db::EmpresaRow>& rows() const { return m_form.view().rows; }
    int currentRow() const { return m_form.view().current; }
    void selectRow(int row);
    EditState editState() const { return m_form.editState(); }
    bool connectionPageShown() const;
    // True while a connection attempt runs (the form keeps answering meanwhile; "Co&nectar >>",
    // "C&onfigurar" and the grid are disabled, "&Cancelar" ends the program as always).
    bool connecting() const { return m_form.view().connecting; }

    // --- controls --------------------------------------------------------------------------
    QTabWidget* PageControl1 = nullptr;
    QWidget* TabConexao = nullptr;
    QWidget* TabConfigurar = nullptr;
    QTableView* DBGrid1 = nullptr;
    QPushButton* Button2 = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* Label4 = nullptr;
    QPushButton* BTCancelarMEmp = nullptr;
    QPushButton* BTConectar = nullptr;
    QLabel* Label5 = nullptr;
    QLineEdit* Edit3 = nullptr;
    QFrame* Panel1 = nullptr;
    QLineEdit* DBEdit1 = nullptr; // razao
    QLineEdit* DBEdit4 = nullptr; // keru_ip
    QLineEdit* DBEdit2 = nullptr; // keru_db
    QLineEdit* DBEdit5 = nullptr; // frente_ip
    QLineEdit* DBEdit3 = nullptr; // frente_db
    QToolButton* sSpeedButton4 = nullptr;
    QToolButton* sSpeedButton1 = nullptr;
    QPushButton* Button7 = nullptr;
    QPushButton* Button8 = nullptr;
    QPushButton* Button3 = nullptr;
    QPushButton* Button4 = nullptr;
    QPushButton* Button5 = nullptr;
    QPushButton* Button6 = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    class Host;

    void buildConnectionPage();
    void buildConfigurationPage();
    void buildEditingPanel();
    void bindBox(QLineEdit* box, QString db::ProfileForm::Inputs::*field);
    void showPage(QWidget* page);
    // Runs one of the form's operations and shows its state afterwards, also when it throws.
    void act(const std::function<void()>& operation);
    // Sets the controls from the form's inputs and view.
    void showState();

    std::unique_ptr<Host> m_host;
    db::ProfileForm m_form;
    ProfileListModel* m_model = nullptr;
    int m_shownListRevision = -1; // the list revision the grid shows
    bool m_shownOnce = false;
};

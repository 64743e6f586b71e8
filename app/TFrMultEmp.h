#pragma once

#include "db/Profiles.h"

#include <QDialog>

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
// behind the access code, add, change and delete profiles ("Configurar").
class TFrMultEmp : public QDialog {
    Q_OBJECT
public:
    enum class EditState { Browse, Insert, Edit };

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
    const std::vector<db::EmpresaRow>& rows() const { return m_rows; }
    int currentRow() const { return m_current; }
    void selectRow(int row);
    EditState editState() const { return m_state; }
    bool connectionPageShown() const;
    // True while a connection attempt runs (the form keeps answering meanwhile; "Co&nectar >>",
    // "C&onfigurar" and the grid are disabled, "&Cancelar" ends the program as always).
    bool connecting() const { return m_connecting; }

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
    void buildConnectionPage();
    void buildConfigurationPage();
    void buildEditingPanel();
    void showPage(QWidget* page);
    void setEditingButtons(bool editing);
    void loadBoxes();
    db::EmpresaRow rowFromBoxes() const;
    void errorDialog(const QString& text);
    void setConnecting(bool on);
    void locate(QLineEdit* pathBox, QLineEdit* addressBox, const QString& title, const QString& folder);
    db::EmpresaRow selected() const;

    TDM& m_dm;
    db::Profiles m_profiles;
    std::vector<db::EmpresaRow> m_rows;
    ProfileListModel* m_model = nullptr;
    int m_current = -1;
    EditState m_state = EditState::Browse;
    db::EmpresaRow m_before; // the row as it was before "Altera"
    bool m_shownOnce = false;
    bool m_connecting = false;
};

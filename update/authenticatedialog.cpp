/*
 * A designer-built dialog with user-name and password fields; callers prefill them, run it, then
 * read the edited text back.
 */
#include "authenticatedialog.h"

#include "ui_authenticatedialog.h"

AuthenticateDialog::AuthenticateDialog(QWidget *parent) : QDialog(parent), m_ui(new Ui::AuthenticateDialog)
{
    m_ui->setupUi(this);
}

// Defaulted here, where Ui::AuthenticateDialog is a complete type, so the unique_ptr can destroy
// it.
AuthenticateDialog::~AuthenticateDialog() = default;

QString AuthenticateDialog::userName() const
{
    return m_ui->userLE->text();
}

QString AuthenticateDialog::password() const
{
    return m_ui->passwordLE->text();
}

void AuthenticateDialog::setUserName(const QString &userName)
{
    m_ui->userLE->setText(userName);
}

void AuthenticateDialog::setPassword(const QString &password)
{
    m_ui->passwordLE->setText(password);
}

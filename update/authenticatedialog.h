// Asks the operator for the user name and password the download server demands.
#pragma once

#include <QDialog>
#include <memory>

namespace Ui {
class AuthenticateDialog;
}

class AuthenticateDialog : public QDialog
{
    Q_OBJECT
public:
    explicit AuthenticateDialog(QWidget *parent = nullptr);
    ~AuthenticateDialog() override;

    QString userName() const;
    QString password() const;
    void setUserName(const QString &userName);
    void setPassword(const QString &password);

private:
    std::unique_ptr<Ui::AuthenticateDialog> m_ui;
};

// The adel lock system's card encoder (software 7.1). Its library MainDll.dll works against the
// lock system's database server, so every request opens a session with connection parameters
// that the page sends as text members of the card.
#pragma once

#include "abstracthardwares.h"
#include "winapi.h"

#include <QObject>

#include <optional>

class adel_v71 : public QObject, public AbstractLock
{
    Q_OBJECT
public:
    adel_v71();
    ~adel_v71() override;

    // The session needs the request's card, so the card operations prepare it themselves.
    bool Init() override;
    char *ReadCard(LockCard *card) override;
    bool WriteCard(LockCard *card) override;
    bool ClearCard(LockCard *card) override;
    bool CancelCard(LockCard *card) override;

    // Takes the connection parameters from the card's text members; shows what is missing.
    void setConnectionParams(const LockCard *card);

private:
    bool LoadDLL();
    bool hasRequiredExports();
    void prepare(const LockCard *card);
    bool ready(LockCard *card);
    // A library result: true for 0, otherwise the code says why.
    bool succeeded(int result);
    template <typename Function> Function exported(const char *name) const;
    // The export, or null with the library counted as not this model's.
    template <typename Function> Function required(const char *name);

    QString pluginDir;
    HMODULE hDll_ = nullptr;
    bool m_initialized = false;

    int softwareType = 18;
    QString server;
    QString userName;
    QString password; // checked, never handed to the library
    int port = 6;
    int encoder = 0;
    int tmEncoder = 1;
};

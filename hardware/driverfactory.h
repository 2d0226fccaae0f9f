// Process-wide registries from a model's version key to the constructor of its driver.
#pragma once

#include "abstracthardwares.h"
#include "driverlibrary.h"

#include <QHash>
#include <QString>

#include <functional>
#include <memory>

template <typename Interface> class DriverFactory
{
public:
    using Constructor = std::function<std::shared_ptr<Interface>()>;

    // Created on first use, which may be a registrar running before main; never destroyed.
    static DriverFactory *instance()
    {
        static DriverFactory *factory = new DriverFactory;
        return factory;
    }

    // library outlives the registry: it is the driver's own namespace-scope declaration.
    void registerDriver(const QString &key, Constructor constructor, const DriverLibrary &library)
    {
        m_drivers[key] = Registration{std::move(constructor), &library};
    }

    // A fresh driver per call; empty for a key that is not registered (keys are case-sensitive).
    std::shared_ptr<Interface> create(const QString &key) const
    {
        const auto found = m_drivers.constFind(key);
        if (found == m_drivers.constEnd())
            return nullptr;
        return found->constructor();
    }

    // What the key's driver loads; null for a key that is not registered.
    const DriverLibrary *library(const QString &key) const
    {
        const auto found = m_drivers.constFind(key);
        return found == m_drivers.constEnd() ? nullptr : found->library;
    }

    QStringList keys() const { return m_drivers.keys(); }

private:
    struct Registration
    {
        Constructor constructor;
        const DriverLibrary *library = nullptr;
    };

    DriverFactory() = default;
    QHash<QString, Registration> m_drivers;
};

using LockFactory = DriverFactory<AbstractLock>;
using IdCardFactory = DriverFactory<AbstractIdCard>;

// A namespace-scope registrar in each driver's source file registers it before main runs, after
// the file's library declaration, which it must follow. Driver sources are linked as object
// files, so the linker cannot drop a registrar.
template <typename Interface, typename Driver> struct DriverRegistrar
{
    DriverRegistrar(const char *key, const DriverLibrary &library)
    {
        DriverFactory<Interface>::instance()->registerDriver(
            QString::fromLatin1(key), [] { return std::shared_ptr<Interface>(new Driver); }, library);
    }
};

template <typename Driver> using LockDriverRegistrar = DriverRegistrar<AbstractLock, Driver>;
template <typename Driver> using IdCardDriverRegistrar = DriverRegistrar<AbstractIdCard, Driver>;

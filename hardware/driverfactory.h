// Process-wide registries from a model's version key to the constructor of its driver.
#pragma once

#include "abstracthardwares.h"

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

    void registerDriver(const QString &key, Constructor constructor)
    {
        m_constructors[key] = std::move(constructor);
    }

    // A fresh driver per call; empty for a key that is not registered (keys are case-sensitive).
    std::shared_ptr<Interface> create(const QString &key) const
    {
        const auto found = m_constructors.constFind(key);
        if (found == m_constructors.constEnd())
            return nullptr;
        return (*found)();
    }

    QStringList keys() const { return m_constructors.keys(); }

private:
    DriverFactory() = default;
    QHash<QString, Constructor> m_constructors;
};

using LockFactory = DriverFactory<AbstractLock>;
using IdCardFactory = DriverFactory<AbstractIdCard>;

// A namespace-scope registrar in each driver's source file registers it before main runs.
// Driver sources are linked as object files, so the linker cannot drop a registrar.
template <typename Interface, typename Driver> struct DriverRegistrar
{
    explicit DriverRegistrar(const char *key)
    {
        DriverFactory<Interface>::instance()->registerDriver(
            QString::fromLatin1(key), [] { return std::shared_ptr<Interface>(new Driver); });
    }
};

template <typename Driver> using LockDriverRegistrar = DriverRegistrar<AbstractLock, Driver>;
template <typename Driver> using IdCardDriverRegistrar = DriverRegistrar<AbstractIdCard, Driver>;

// Values that differ per deployment: compiled-in defaults, each overridable by the
// environment variable of the same name so staging and tests can point at loopback servers.
#pragma once

#include <QString>
#include <QStringList>

namespace Deployment {

// The web application's address; the bundled console page when none is configured.
QString webAppUrl();
QString localHost();
// "my://" followed by the local host name: where the html folder is served.
QString localFolderUrl();
QString updateFeedUrl();
QString lockCloudHost();
QString statusNotice();
QStringList allowedOrigins();
// A PEM file of an authority trusted for the lock cloud besides the system's; empty for none.
QString lockCloudCa();
// The serial port names to use instead of the system's list; empty when none are configured.
QStringList serialPorts();
// Base64 of the Ed25519 public key every downloaded installer must be signed with; empty when
// installers are taken unsigned.
QString updatePublicKey();

} // namespace Deployment

// What every simulated vendor library does around each export: find its device files, honour a
// fault set for the export, run the simulated behaviour and journal the call with its result.
#pragma once

#include "simdevice.h"

#include <QJsonArray>
#include <QJsonValue>

#include <cstddef>
#include <functional>

// Simulators are built with hidden visibility; only their vendor exports are marked.
#define SIM_EXPORT extern "C" __attribute__((visibility("default")))

namespace simkit {

// The device of the simulator this kit is linked into: files in HOSTARA_SIM_DIR when set, else
// beside the loaded library, named after the library's plug-in folder, so models sharing one
// library file name never share a card.
SimDevice thisDevice();

// The plug-in folder this copy was loaded from: the model whose vendor build it stands for.
QString thisDeviceName();

// An input buffer as the journal shows it: the text it holds, never reading past maxBytes.
QJsonValue text(const char *buffer, std::size_t maxBytes);
// An output buffer as the journal shows it.
QJsonValue output();

// Whether a card lies on the device: one does unless its state says "present": false.
bool cardPresent(const QJsonObject &state);

int run(const char *exportName, const QJsonArray &args, const std::function<int(SimDevice &)> &body);

} // namespace simkit

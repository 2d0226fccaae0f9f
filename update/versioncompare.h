#pragma once

#include <QString>

namespace UpdateVersion {

// True when the dot-separated version x is newer than y. Parts compare as base-10 integers
// (text that is not a number counts as 0); with equal common parts the longer text is newer.
bool compare(const QString &x, const QString &y);

} // namespace UpdateVersion

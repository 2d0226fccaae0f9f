// What the embedded browser runtime starts with: fixed in the program, not configurable.
#pragma once

#include "qcefconfig.h"

QCefConfig browserConfiguration();

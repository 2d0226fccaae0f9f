// The process-wide table from request method to handler, built on the first message.
#pragma once

#include "requestdispatch.h"

class Hostara;

using MethodTable = HandlerTable<Hostara>;

const MethodTable &methodTable();

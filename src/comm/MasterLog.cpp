/*
 * Defines the log category, which drops debug messages by default.
 */
#include "comm/MasterLog.h"

namespace zorva {

Q_LOGGING_CATEGORY(MasterLog, "zorva.comm.master", QtInfoMsg)

} // namespace zorva

#pragma once

// The Modbus master's log category, "zorva.comm.master": frames dropped as answering no request,
// frames a serial line refused.

#include <QLoggingCategory>

namespace zorva {

Q_DECLARE_LOGGING_CATEGORY(MasterLog)

} // namespace zorva

#include "recording/PacketExport.h"

namespace zorva {

// The packet files come with the export work.
void ExportPacketRecord(DateTimeValue)
{
}

} // namespace zorva

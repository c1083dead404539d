#include "platform/linux/file_system_changes.h"

namespace maskpair {

bool fileSystemTellsChanges(long type) {
  switch (static_cast<unsigned long>(type) & 0xFFFFFFFFUL) {
    case 0x6969UL:      // NFS
    case 0x517BUL:      // SMB
    case 0xFF534D42UL:  // CIFS
    case 0xFE534D42UL:  // SMB2
    case 0x65735546UL:  // FUSE
    case 0x01021997UL:  // 9P (WSL's Windows drives, virtual machines' shares)
    case 0x00C36400UL:  // Ceph
    case 0x5346414FUL:  // AFS
    case 0x73757245UL:  // Coda
    case 0x564CUL:      // NCP
    case 0x786F4256UL:  // VirtualBox shared folders
      return false;
    default: return true;
  }
}

}  // namespace maskpair

#include "platform/process_setup.h"

#include <fcntl.h>
#include <io.h>

#include <cstdio>

namespace maskpair {

void setUpProcess() {
  // Lines end in LF, as on Linux: the C runtime's text mode would turn each into
  // CR LF on the way out, and the stored texts should leave exactly as stored.
  ::_setmode(::_fileno(stdout), _O_BINARY);
  ::_setmode(::_fileno(stderr), _O_BINARY);
}

}  // namespace maskpair

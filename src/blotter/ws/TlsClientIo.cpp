// The reads and writes of the "wss://" session, instantiated apart from its set-up.

#include "blotter/ws/TlsClientStream.h"

namespace wslink {

template void TlsSession::readSome(void*, std::size_t);
template void TlsSession::writeRaw(const std::string&);
template void TlsSession::writeMessage(const std::string&);

}  // namespace wslink

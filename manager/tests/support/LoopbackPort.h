#pragma once

namespace qv::test {

// A loopback TCP port that nothing holds at the moment, outside the client-port range.
int freeLocalPort();

}  // namespace qv::test

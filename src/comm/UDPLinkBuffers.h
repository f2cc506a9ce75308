#pragma once

// The kernel socket buffers a UDP link asks for: a large receive buffer, so that a burst
// (a log or file download, a parameter flood) waits in the kernel while the link thread
// is busy instead of being dropped. Plain values, so that other code speaking to the same
// peers (the benchmarks' minimal clients) can ask for the same.
namespace UDPLinkBuffers {
constexpr int kSendBytes = 256 * 1024;
constexpr int kReceiveBytes = 2 * 1024 * 1024;
} // namespace UDPLinkBuffers

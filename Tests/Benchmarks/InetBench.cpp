// inet_pton of ours against the host's, cycling through a few IPv4 and IPv6 texts. The family
// codes differ (ours are the importing images' 2 and 24); the texts and results do not.
#include <arpa/inet.h>

#include <cstring>
#include <vector>

#include "Bench.h"

namespace {
const char *const kIPv4Texts[] = {"192.168.1.1", "10.0.0.255", "255.255.255.255", "1.2.3.4", "172.16.254.3"};
const char *const kIPv6Texts[] = {"::1", "fe80::1:2", "2001:db8:85a3::8a2e:370:7334", "1:2:3:4:5:6:7:8",
                                  "::ffff:192.168.1.1"};

// Both lambdas keep Texts by reference and run long after this function returns, so the array
// passed in must have static storage, as the two above do.
template <size_t Count>
void RegisterFamily(const char *Name, const char *const (&Texts)[Count], INT32 OurFamily, int HostFamily) {
  RegisterPair(
      std::string("inet_pton/") + Name,
      [&Texts, OurFamily, HostFamily](benchmark::State &State) {
        static const auto InetPton = EXPORTED(inet_pton, inet_pton);
        UINT8 Ours[16], Host[16];
        // Every text is checked before timing starts. An IPv4 result fills only 4 of the 16 bytes,
        // so both buffers are zeroed first to let the full-width memcmp hold.
        for (const char *Text : Texts) {
          std::memset(Ours, 0, sizeof Ours);
          std::memset(Host, 0, sizeof Host);
          if (InetPton(OurFamily, Text, Ours) != 1 || inet_pton(HostFamily, Text, Host) != 1 ||
              std::memcmp(Ours, Host, sizeof Ours) != 0) {
            // This does not return; the error flag makes the timed loop below run zero iterations.
            State.SkipWithError("inet_pton results differ");
          }
        }
        size_t Next = 0;
        for (auto _ : State) {
          // With five texts, calls 0 to 4 take each in turn and call 5 starts again at the first.
          benchmark::DoNotOptimize(InetPton(OurFamily, Texts[Next++ % Count], Ours));
          benchmark::ClobberMemory();
        }
      },
      [&Texts, HostFamily](benchmark::State &State) {
        // Volatile forces a reload of the pointer, keeping the call indirect like ours.
        static int (*volatile HostInetPton)(int, const char *, void *) = ::inet_pton;
        UINT8 Host[16];
        size_t Next = 0;
        for (auto _ : State) {
          benchmark::DoNotOptimize(HostInetPton(HostFamily, Texts[Next++ % Count], Host));
          benchmark::ClobberMemory();
        }
      },
      benchmark::kNanosecond);
}
}  // namespace

void RegisterInetCases() {
  RegisterFamily("ipv4", kIPv4Texts, LibC::kAF_INET, AF_INET);
  RegisterFamily("ipv6", kIPv6Texts, LibC::kAF_INET6, AF_INET6);
}

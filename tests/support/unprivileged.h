#pragma once

#include <functional>

namespace qv::test {

// Inside a network namespace of the test's own (the setting is per
// namespace): which groups may open ICMP ping sockets, as "low high".
bool setPingGroupRange(const char* range);

// Runs body in a child process that has dropped to nobody (uid and gid
// 65534, no supplementary groups, no capability left), as a desktop user's
// process would run, and answers the child's exit status: body's answer, 3
// when the drop failed, -1 when the child did not exit by itself.
int exitStatusAsNobody(const std::function<int()>& body);

} // namespace qv::test

#pragma once

namespace qv {

// The names the helper service and its clients agree on; the package installs
// the bus policy, the polkit action and the service file under these.
inline constexpr char kHelperService[] = "org.qorvane.Helper1";
inline constexpr char kHelperPath[] = "/org/qorvane/Helper1";
inline constexpr char kHelperInterface[] = "org.qorvane.Helper1";

inline constexpr char kHelperInvalidArgument[] = "org.qorvane.Helper1.Error.InvalidArgument";
inline constexpr char kHelperAccessDenied[] = "org.qorvane.Helper1.Error.AccessDenied";
inline constexpr char kHelperFailed[] = "org.qorvane.Helper1.Error.Failed";

// What polkit is asked for; without polkit, members of the group may manage.
inline constexpr char kHelperAction[] = "org.qorvane.helper.manage";
inline constexpr char kHelperGroup[] = "qorvane";

} // namespace qv

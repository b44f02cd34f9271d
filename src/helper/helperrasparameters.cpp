#include "helper/helperrasparameters.h"

#include "helper/helpercall.h"

namespace qv {

void HelperRasParameters::restartrasservices() {
    // Never fails loudly: a refused restart leaves the dial to report.
    (void)HelperCall::call(bus_, "RestartRasService", {});
}

} // namespace qv

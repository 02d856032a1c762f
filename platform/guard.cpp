#include "platform/guard.h"

#include <cstdlib>
#include <exception>
#include <new>

namespace platform {

int guarded(const std::function<int()>& work, const std::function<void(const std::string& reason)>& report) {
    std::string reason;
    try {
        return work();
    } catch (const std::bad_alloc&) {
        reason = "out of memory";
    } catch (const std::exception& e) {
        reason = e.what();
    } catch (...) {
        reason = "unexpected failure";
    }
    // The memory the work held is free again once the stack is unwound,
    // so the report has room to be made.
    report(reason);
    std::exit(1);
}

}  // namespace platform

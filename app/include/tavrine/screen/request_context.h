#ifndef TAVRINE_SCREEN_REQUEST_CONTEXT_H_
#define TAVRINE_SCREEN_REQUEST_CONTEXT_H_

#include <functional>

#include "tavrine/screen/inventory_page_dependencies.h"
#include "tavrine/screen/request_results.h"
#include "tavrine/screen/request_rule.h"
#include "tavrine/screen/request_subject.h"

namespace tavrine {

class ScreenRequests;

// What the parts that run the screen's requests work with, handed to them by ScreenRequests:
// the outside calls, the requests themselves (whose changes of the results are announced), the
// holder of the plan and the results (whose changes are not), the one busy rule, and the
// reader of what a request acts on.
//
// Ownership: `requests`, `results` and `rule` belong to ScreenRequests, which owns every part it
// hands them to, so all three outlive the parts.
// Thread: UI thread.
struct RequestContext {
  InventoryPageDependencies dependencies;
  ScreenRequests& requests;
  RequestResults& results;
  RequestRule& rule;
  std::function<RequestSubject()> subject;
};

}  // namespace tavrine

#endif  // TAVRINE_SCREEN_REQUEST_CONTEXT_H_

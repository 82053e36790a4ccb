#include "app/handlers.h"

namespace lantrel {

// The song link lookup comes next; until then a click on FetchButton does nothing.
void OnFetchClicked() {}

}  // namespace lantrel

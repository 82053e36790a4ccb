#include "app/kept_response.h"

#include <utility>

namespace lantrel {

Text KeptResponse;

void ReleaseKeptResponse() {
  // Swapping with a fresh text gives the storage back, not just the length.
  Text released;
  std::swap(KeptResponse, released);
}

}  // namespace lantrel

// The program's one global: the last answer of the song-information query.
#pragma once

#include "platform/text.h"

namespace lantrel {

// Empty at start, replaced by each fetch, released by ReleaseKeptResponse at an orderly end.
extern Text KeptResponse;

// The exit routine: releases KeptResponse.
void ReleaseKeptResponse();

}  // namespace lantrel

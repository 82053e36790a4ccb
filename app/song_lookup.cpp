// The fetch button: looks the typed song number up at the music service's
// song-information endpoint and shows the direct MP3 link.
#include "app/song_lookup.h"

#include <utility>

#include "app/handlers.h"
#include "app/kept_response.h"
#include "app/start_window.h"
#include "platform/gui_runtime.h"
#include "platform/text.h"
#include "web/text_between.h"
#include "web/web_request.h"

namespace lantrel {

void OnFetchClicked() {
  const Text number = ReadUnitProperty(StartWindow, SongNumberEdit, kTextProperty, -1);
  // The number goes in exactly as typed; the request layer escapes whatever
  // could change the request line or add a header.
  const Text url = ConcatTexts({SongInfoQueryPrefix, number});
  KeptResponse = SendWebRequest(url);
  DelayWithEvents(100);

  // The request and the pause both let window events run: the window may have
  // been closed meanwhile. Then there are no units left to fill, and the
  // program ends as on any close once this handler returns.
  if (!IsWindowLoaded(StartWindow)) {
    return;
  }

  // KeptResponse is read here, after the pause, so that a fetch that ran
  // inside the pause decides what is cut.
  WriteUnitProperty(StartWindow, HostEdit, kTextProperty, -1, TextBetween(KeptResponse, "<mp3dl>", "</mp3dl>"));
  WriteUnitProperty(StartWindow, PathEdit, kTextProperty, -1, TextBetween(KeptResponse, "<mp3path>", "</mp3path>"));

  // The link is built from what the two boxes hold, so it always agrees with them.
  const Text host = ReadUnitProperty(StartWindow, HostEdit, kTextProperty, -1);
  const Text path = ReadUnitProperty(StartWindow, PathEdit, kTextProperty, -1);
  WriteUnitProperty(StartWindow, LinkEdit, kTextProperty, -1, ConcatTexts({"http://", host, "/resource/", path}));
}

}  // namespace lantrel

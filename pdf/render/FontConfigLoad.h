#pragma once
// fontconfig's configuration and font list are loaded once per process, on
// first use: every configuration file is parsed and every font cache mapped,
// which takes longer than drawing a simple page. A program that shows pages
// starts that load early, on a thread of its own, so that the first page
// needing a system font finds it done; a Qt program needs it anyway, as the
// toolkit's font database loads it at the latest when the program ends.

// Starts the load on a background thread, once per process (later calls do
// nothing). Without threads the load waits for its first use.
void StartFontConfigLoad();

// Returns once a load that StartFontConfigLoad began has ended (at once when
// none began). Callers of fontconfig wait here rather than load it a second
// time beside the background thread.
void WaitForFontConfig();

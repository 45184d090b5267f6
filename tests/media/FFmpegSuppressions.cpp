// Under ThreadSanitizer: FFmpeg is not built with the sanitizer. Its frame
// pools hand a buffer back from one thread to another through atomic
// reference counts the sanitizer does not see, so when a filter (rotate,
// which every automatically rotated video passes through) copies pixels into
// a recycled buffer with memcpy, the earlier read of that buffer by the
// display looks like a race. Races with a copy inside FFmpeg are left out of
// the report (the libraries are unloaded by some tests, which rules out
// dropping their calls altogether); every other access our code makes is
// still checked.
#if defined(__SANITIZE_THREAD__)
extern "C" const char* __tsan_default_suppressions() {
    return "race:libavfilter.so.8\n"
           "race:libavcodec.so.59\n"
           "race:libavutil.so.57\n"
           "race:libswscale.so.6\n";
}
#endif

// Under ThreadSanitizer: Qt, and the GLib main loop its event dispatcher
// runs on, are not built with the sanitizer. Qt splits image scaling and
// conversion while painting over threads of its own pool, whose hand-overs
// go through Qt's futex-based locks; the sanitizer sees only the memory
// calls these libraries make and takes those hand-overs (and GLib's wake-up
// of the main loop) for races. Their memory calls are left out of its
// bookkeeping; every access our code makes is still checked, so a race
// between the viewer's rendering thread and the main thread is reported
// (with the document's lock left out, this program reports dozens).
// fontconfig, which the loading thread and the painting thread both ask for
// installed families, publishes its shared tables through atomic operations
// the sanitizer does not see either; its calls are left out the same way.
#if defined(__SANITIZE_THREAD__)
extern "C" const char* __tsan_default_suppressions() {
    return "called_from_lib:libQt6Core.so.6\n"
           "called_from_lib:libQt6Gui.so.6\n"
           "called_from_lib:libQt6Widgets.so.6\n"
           "called_from_lib:libglib-2.0.so.0\n"
           "called_from_lib:libfontconfig.so.1\n";
}
#endif

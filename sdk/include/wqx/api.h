/* Marks the library's public entry points: the only symbols the shared library exports. */
#ifndef WQX_API_H
#define WQX_API_H

#if defined(_WIN32)
#define WQX_API __declspec(dllexport)
#else
#define WQX_API __attribute__((visibility("default")))
#endif

#endif

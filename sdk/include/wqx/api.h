/* Marks the library's public entry points: the only symbols the shared library exports. */
#ifndef WQX_API_H
#define WQX_API_H

#if defined(_WIN32) && defined(WQX_EXPORTS)
#define WQX_API __declspec(dllexport) /* building wqx.dll, or a program with the library inside */
#elif defined(_WIN32)
#define WQX_API __declspec(dllimport) /* a caller of wqx.dll */
#else
#define WQX_API __attribute__((visibility("default")))
#endif

#endif

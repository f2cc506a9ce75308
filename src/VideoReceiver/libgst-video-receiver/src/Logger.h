#pragma once

// Diagnostic output of the video library. Every message carries a level letter:
// 'E' error, 'W' warning, 'I' information, 'D' debug (any other letter is critical).

#ifdef __cplusplus
extern "C" {
#endif

int logger_printf(const char* file, int line, const char* function, char level, const char* format, ...)
    __attribute__((format(printf, 5, 6)));
void _skl_log(const char* file, int line, const char* function, char level, const char* text);
void _gst_log(const char* file, int line, const char* function, char level, const char* text);

#ifdef __cplusplus
}
#endif

#define SKL_LOG(level, ...) logger_printf(__FILE__, __LINE__, __func__, level, __VA_ARGS__)
#define SKL_ERROR(...) SKL_LOG('E', __VA_ARGS__)
#define SKL_WARNING(...) SKL_LOG('W', __VA_ARGS__)
#define SKL_INFO(...) SKL_LOG('I', __VA_ARGS__)
#define SKL_DEBUG(...) SKL_LOG('D', __VA_ARGS__)

/* Platform services the module libraries rely on: the calling convention of
   every function that crosses the host boundary, and the standard assertion
   report used by contract checks. */
#ifndef OX_PLATFORM_H
#define OX_PLATFORM_H

#if defined(_WIN32) && !defined(_WIN64)
#define OX_CDECL __cdecl
#else
#define OX_CDECL
#endif

/* Marks an entry the library exports. What is actually exported, and under
   which plain name, is fixed by the library's export list (a module-definition
   file for the DLL, a version script for ELF), so nothing else leaks out. */
#if defined(_WIN32)
#define OX_EXPORT
#else
#define OX_EXPORT __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Reports a failed contract check with the expression text, source name and
   line exactly as given, then ends the process abnormally. Active in every
   build. */
#if defined(__cplusplus)
[[noreturn]]
#else
_Noreturn
#endif
void ox_report_assertion(const char* expression, const char* source, int line);

#ifdef __cplusplus
}
#endif

/* What a failed contract check reports: the expression text, source and
   line the interface documents for the breach. Each framework keeps the
   reports of its checks in one table. */
typedef struct OxContractReport {
  const char* expression;
  const char* source;
  int line;
} OxContractReport;

/* A contract check: unless `condition` holds, ends the process with `report`. */
#define OX_CHECK(condition, report)                                                             \
  do {                                                                                          \
    if (!(condition)) ox_report_assertion((report).expression, (report).source, (report).line); \
  } while (0)

#endif

/* Duktape configuration of this program: the configuration that Debian ships
 * (copied into the build tree as duk_config_base.h), plus the execution
 * time-out check, so that a script control's Timeout really stops a script
 * that never ends. Duktape calls the check every few thousand bytecode
 * instructions with the heap's user data.
 */
#if !defined(TREVOLAN_DUK_CONFIG_H_INCLUDED)
#define TREVOLAN_DUK_CONFIG_H_INCLUDED

#include "duk_config_base.h"

#if defined(__cplusplus)
extern "C" {
#endif
duk_bool_t trevolan_duk_exec_timeout_check(void *udata);
#if defined(__cplusplus)
}
#endif

#undef DUK_USE_INTERRUPT_COUNTER
#define DUK_USE_INTERRUPT_COUNTER
#undef DUK_USE_EXEC_TIMEOUT_CHECK
#define DUK_USE_EXEC_TIMEOUT_CHECK(udata) trevolan_duk_exec_timeout_check((udata))

#endif /* TREVOLAN_DUK_CONFIG_H_INCLUDED */

/* Compiles the binary-interface headers as C: their static assertions hold for C too. */
#include "abi/bridge.h"
#include "abi/connection_text.h"
#include "abi/eqsolver.h"
#include "abi/grammar.h"
#include "abi/host.h"
#include "abi/java.h"
#include "abi/requests.h"
#include "abi/utf8.h"

int orvik_abi_c_check(void) { return (int)sizeof(FACT); }

// The unit tests run under Node, whose Web Crypto is a global only from
// Node 19 on; Node 18 (Debian 12's) has it as node:crypto's webcrypto. The
// browser always has it, so only the tests need this.
import { webcrypto } from "node:crypto";

if (!globalThis.crypto) {
  Object.defineProperty(globalThis, "crypto", {
    value: webcrypto,
    configurable: true,
    enumerable: true,
    writable: true,
  });
}

import { resolve } from "node:path";
import { defineConfig } from "vite";

// The build is embedded into the executable: fixed names under assets/ (each
// with its content hash), no source maps, one script without dynamic imports.
// Legal comments go once to the end of the script: left inline, the icon
// package's license header stood again before each of its 81 modules.
// WEBDIST_OUT points the build elsewhere, so a check can compare a fresh
// build with the committed one.
export const outDir = resolve(__dirname, process.env.WEBDIST_OUT ?? "../webdist");

export default defineConfig({
  root: __dirname,
  base: "/",
  esbuild: { jsx: "automatic", jsxImportSource: "preact", legalComments: "eof" },
  build: {
    outDir,
    emptyOutDir: true,
    sourcemap: false,
    assetsInlineLimit: 0,
    modulePreload: { polyfill: false },
    rollupOptions: {
      output: {
        inlineDynamicImports: true,
        entryFileNames: "assets/index-[hash].js",
        assetFileNames: "assets/[name]-[hash][extname]",
      },
    },
  },
  // One zone for every run, so dates, presets and clock changes are the same
  // on every machine.
  test: {
    include: ["src/**/*.test.ts"],
    setupFiles: ["src/test-setup.ts"],
    environment: "node",
    env: { TZ: "Asia/Tehran" },
  },
});

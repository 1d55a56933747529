import { render } from "preact";

// The shared sheet first: each page's own sheet, drawn in after it through
// the page table, overrides it where both style the same element.
import "./styles.css";
import { App } from "./App";
import { keepFocus } from "./ui/ui";

const root = document.getElementById("root");
if (root) {
  // Preact keeps markup it finds in the mount point: the page's placeholder
  // would stay on screen beside the application.
  root.textContent = "";
  root.className = "app";
  keepFocus();
  render(<App />, root);
}

import { render } from "preact";

import { App } from "./App";
import "./styles.css";

const root = document.getElementById("root");
if (root) {
  // Preact keeps markup it finds in the mount point: the page's placeholder
  // would stay on screen beside the application.
  root.textContent = "";
  root.className = "app";
  render(<App />, root);
}

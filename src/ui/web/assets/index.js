// The page's entry module.
import { start } from "../js/app.js";

start(document.getElementById("root"));

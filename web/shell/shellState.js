// The page shell's state and every change to it, as one pure reducer: which section is shown,
// the theme, the generator workspaces opened so far, the update banner, the connection request and
// the products handed to the manufacturing workspace. The policy travels in each action that
// depends on it, so the rules stay testable without a page.
import { isGeneratorId } from "./appTiles.js";
import { applicationState, isProductAvailable } from "./experiencePolicy.js";

// Only the manufacturing workspace leads into "timetable"; no tile or button may open it.
function mayOpen(id, policy) {
  return id !== "timetable" && applicationState(id, policy) === "enabled";
}

export function initialShellState(initialSection = "home", policy) {
  const section = mayOpen(initialSection, policy) ? initialSection : "home";
  return {
    section,
    dark: false,
    openedKinds: isGeneratorId(section) ? [section] : [],
    updateVersion: "",
    connectionRequest: 0,
    lastProduct: "keycap",
    requestedProduct: "keycap",
  };
}

function selectSection(state, id, policy) {
  if (!mayOpen(id, policy)) return state;
  const next = { ...state, section: id };
  if (isGeneratorId(id) && !state.openedKinds.includes(id)) next.openedKinds = [...state.openedKinds, id];
  if (id === "manufacturing") next.requestedProduct = state.lastProduct;
  return next;
}

// Run after every change of the policy or of the section; returns the same object when nothing
// needs to change, so that the shell can call it on every render.
export function policyWatch(state, policy) {
  let next = state;
  if (applicationState(state.section, policy) !== "enabled") next = { ...next, section: "home" };
  if (next.lastProduct !== "keycap" && !isProductAvailable(next.lastProduct, policy)) next = { ...next, lastProduct: "keycap" };
  return next;
}

function productChange(state, product) {
  return {
    ...state,
    lastProduct: product === "timetable" ? state.lastProduct : product,
    requestedProduct: product,
    section: product === "timetable" ? "timetable" : "manufacturing",
  };
}

// A saved design opened on the library page, after it has been announced to the workspaces.
function openDesign(state, kind, product, policy) {
  let next = state;
  const manufactured = ["keycap", "charm", "timetable"].includes(product);
  if (kind === "manufacturing" && manufactured) {
    next = { ...next, requestedProduct: product };
    if (product !== "timetable") next.lastProduct = product;
  }
  let target = "manufacturing";
  if (kind === "text") target = "production";
  else if (kind === "maker") target = "maker";
  else if (product === "timetable") target = "timetable";
  return selectSection(next, target, policy);
}

// Every action carries the current policy, which the watch applies after the change.
export function shellReducer(state, action) {
  let next;
  switch (action.type) {
    case "select":
      next = selectSection(state, action.id, action.policy);
      break;
    case "settings":
      next = { ...state, connectionRequest: state.connectionRequest + 1, section: "settings" };
      break;
    case "update-banner":
      next = { ...state, section: "settings" };
      break;
    case "toggle-theme":
      next = { ...state, dark: !state.dark };
      break;
    case "set-theme":
      next = state.dark === action.dark ? state : { ...state, dark: action.dark };
      break;
    case "update-available":
      next = state.updateVersion === action.version ? state : { ...state, updateVersion: action.version };
      break;
    case "product-change":
      next = productChange(state, action.product);
      break;
    case "open-design":
      next = openDesign(state, action.kind, action.product, action.policy);
      break;
    case "policy":
      next = state;
      break;
    default:
      throw new Error(`unknown shell action ${action.type}`);
  }
  return policyWatch(next, action.policy);
}

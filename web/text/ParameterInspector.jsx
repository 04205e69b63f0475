// The side panel of every product workspace: the workspace's controls sorted into a dock of tabs,
// with a search over every label that opens the groups holding a match. A template that brings
// its own configuration replaces the workspace's groups by the template's.
import { Search } from "lucide-react";
import { Fragment, useEffect, useLayoutEffect, useMemo, useRef, useState } from "react";
import { foldForSearch } from "./foldForSearch.js";
import { CONFIG_TOOL, buildTabs, initialTab, settleActive } from "./inspectorTabs.js";
import { tabIcon } from "./tabIcons.js";
import { TemplateFields } from "./TemplateFields.jsx";
import "./inspector.css";

const NO_MATCH = "Không tìm thấy thông số phù hợp với mẫu này.";
const HIT = "data-search-hit";
const HIDDEN_IN_TEXT = "input, select, textarea, button, img, svg, .font-picker, .color-control";

function visibleText(element) {
  const copy = element.cloneNode(true);
  for (const inner of copy.querySelectorAll(HIDDEN_IN_TEXT)) inner.remove();
  return copy.textContent;
}

function configuredChildren(children, configuration) {
  const kept = [];
  const walk = (node) => {
    if (Array.isArray(node)) return node.forEach(walk);
    if (node?.props?.[CONFIG_TOOL]) kept.push(node);
    else if (node?.type === Fragment) walk(node.props.children);
  };
  walk(children);
  const { schema, document, onChange } = configuration;
  const groups = (schema?.groups ?? []).map((group, i) => (
    <details key={`template-group-${i}`}>
      <summary>{group.label}</summary>
      <TemplateFields fields={group.fields ?? []} document={document} onChange={onChange} />
    </details>
  ));
  return [...kept, ...groups];
}

function TabContent({ tab }) {
  return tab.content.map((item, i) =>
    item && item.folded !== undefined ? (
      <details key={item.key} className="settings-section">
        <summary>{item.folded}</summary>
        {item.element}
      </details>
    ) : (
      <div key={item?.key ?? i} className="inspector-item">
        {item}
      </div>
    ),
  );
}

// Marks the labels that match in every panel and opens the groups around them; answers the ids
// of the panels with a match. `opened` collects what the search opened, so clearing can close it.
function searchPanels(root, folded, tabs, opened) {
  const matches = [];
  for (const panel of root.querySelectorAll("[data-tab-id]")) {
    const id = panel.dataset.tabId;
    const tab = tabs.find((t) => String(t.id) === id);
    let hit = tab ? foldForSearch(tab.name).includes(folded) : false;
    for (const label of panel.querySelectorAll("label, summary")) {
      const match = foldForSearch(visibleText(label)).includes(folded);
      if (!match) {
        label.removeAttribute(HIT);
        continue;
      }
      hit = true;
      label.setAttribute(HIT, "");
      for (let d = label.parentElement?.closest("details"); d && panel.contains(d); d = d.parentElement?.closest("details")) {
        if (!d.open) {
          d.open = true;
          opened.add(d);
        }
      }
    }
    if (hit) matches.push(id);
  }
  return matches;
}

function clearSearch(root, opened) {
  for (const label of root.querySelectorAll(`[${HIT}]`)) label.removeAttribute(HIT);
  for (const d of opened) d.open = false;
  opened.clear();
}

export function ParameterInspector({ children, model = "", query = "", configuration }) {
  const source = configuration ? configuredChildren(children, configuration) : children;
  const { searchLabel, tabs, general } = buildTabs(source, model);
  const [wanted, setWanted] = useState(() => initialTab(model));
  const [search, setSearch] = useState("");
  const [matches, setMatches] = useState(null);
  const root = useRef(null);
  const opened = useRef(new Set());
  const tabButtons = useRef(new Map());
  const folded = foldForSearch(search.trim());
  const ownSearch = searchLabel === null;

  // The workspace's own search: the first group it opened becomes active.
  const openGroups = tabs.filter((t) => t.match).map((t) => t.id).join("\n");
  useEffect(() => {
    if (query.trim() === "") return;
    const first = tabs.find((t) => t.match);
    if (first) setWanted(first.id);
  }, [query, openGroups]); // eslint-disable-line react-hooks/exhaustive-deps

  useLayoutEffect(() => {
    if (!root.current) return;
    if (!ownSearch || folded === "") {
      if (opened.current.size || matches !== null) clearSearch(root.current, opened.current);
      if (matches !== null) setMatches(null);
      return;
    }
    const found = searchPanels(root.current, folded, tabs, opened.current);
    if (matches === null || found.join("\n") !== matches.join("\n")) setMatches(found);
  });

  // A new search shows its first matching tab.
  const matchKey = matches?.join("\n") ?? null;
  useEffect(() => {
    if (matches?.length) setWanted(matches[0]);
  }, [folded, matchKey]); // eslint-disable-line react-hooks/exhaustive-deps

  const visible = useMemo(
    () => (matches === null ? tabs : tabs.filter((t) => matches.includes(String(t.id)))),
    [tabs, matches],
  );
  const activeId = settleActive(visible, wanted === "first" ? visible[0]?.id : wanted);
  const active = visible.find((t) => t.id === activeId) ?? null;
  const ActiveIcon = active ? tabIcon(active, tabs.indexOf(active)) : null;
  const noMatch = ownSearch ? matches !== null && matches.length === 0 : query.trim() !== "" && !tabs.some((t) => t.match);

  const onTabKey = (event, index) => {
    const last = visible.length - 1;
    const target = { ArrowDown: index + 1, ArrowRight: index + 1, ArrowUp: index - 1, ArrowLeft: index - 1, Home: 0, End: last }[event.key];
    if (target === undefined) return;
    event.preventDefault();
    const next = visible[(target + visible.length) % visible.length];
    setWanted(next.id);
    tabButtons.current.get(next.id)?.focus();
  };

  return (
    <section className="parameter-inspector" aria-label="Chỉnh sửa thành phần" ref={root}>
      <nav className="inspector-dock" aria-label="Thành phần thiết kế">
        <div role="tablist" aria-orientation="vertical" aria-label="Công cụ của mẫu">
          {visible.map((tab, index) => {
            const Icon = tabIcon(tab, tabs.indexOf(tab));
            return (
              <button
                key={tab.id}
                ref={(el) => (el ? tabButtons.current.set(tab.id, el) : tabButtons.current.delete(tab.id))}
                type="button"
                role="tab"
                id={`inspector-tab-${tab.id}`}
                aria-selected={tab.id === activeId}
                tabIndex={tab.id === activeId ? 0 : -1}
                className={`inspector-tab tool-color-${index % 6}`}
                onClick={() => setWanted(tab.id)}
                onKeyDown={(e) => onTabKey(e, index)}
              >
                <Icon size={16} aria-hidden="true" />
                <span>{tab.name}</span>
              </button>
            );
          })}
        </div>
      </nav>
      <div className="inspector-body">
        {active && (
          <h2 className="inspector-heading">
            <ActiveIcon size={18} aria-hidden="true" />
            {active.name}
          </h2>
        )}
        <div className="inspector-search">
          {ownSearch ? (
            <label>
              <Search size={14} aria-hidden="true" />
              <span className="visually-hidden">Tìm thông số</span>
              <input
                type="search"
                aria-label="Tìm thông số"
                placeholder="Tên, kích thước, màu sắc…"
                value={search}
                onChange={(e) => setSearch(e.target.value)}
              />
            </label>
          ) : (
            searchLabel
          )}
          {noMatch && <p role="status">{NO_MATCH}</p>}
        </div>
        {tabs.map((tab) => (
          <div
            key={tab.id}
            role="tabpanel"
            data-tab-id={tab.id}
            aria-labelledby={`inspector-tab-${tab.id}`}
            hidden={tab.id !== activeId}
            className="inspector-panel"
          >
            {!(model === "studio" && tab.kind === "general") && <TabContent tab={tab} />}
          </div>
        ))}
        {model === "studio" && general.length > 0 && <div className="inspector-note">{general}</div>}
      </div>
    </section>
  );
}

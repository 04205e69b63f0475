// The page's root. The launcher and the workspaces grow here; until then it says only what is true.
export function App() {
  return (
    <main className="app" data-testid="app-root">
      <header className="app-header">
        <img src="/brand/varnok-logo.svg" alt="" width="32" height="32" />
        <h1>Varnok</h1>
      </header>
      <p className="app-lead">Thiết kế và sản xuất 3D</p>
    </main>
  );
}

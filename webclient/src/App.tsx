// The application's root. Until the gates decide what to show, the splash.
export function App() {
  return (
    <div class="splash" role="status">
      <h1>کوروانت</h1>
      <p>در حال آمادهسازی برنامه…</p>
    </div>
  );
}

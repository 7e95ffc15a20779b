// Who may say a bubble's words: the person holding it; else the persons its label names (by
// name, "Mr Hale (seated)", or by role, "Doctor"); failing that, every person. The one shown
// nearest the bubble speaks.
export function speakersOf(bubble, objects) {
  const persons = objects.filter((o) => o.look?.shape === 'person');
  const said = (bubble.look?.label ?? '').trim().toLowerCase();
  const base = (o) => (o.look.label ?? '').replace(/\s*\(.*\)$/, '').trim();
  const byIndex = new Map(objects.map((o) => [o.index, o]));
  let holder = byIndex.get(bubble.parent);
  while (holder && holder.look?.shape !== 'person') holder = byIndex.get(holder.parent);
  const named = holder ? [holder] : persons.filter((o) => said !== '' && (base(o).toLowerCase().startsWith(said) || o.look.role === said));
  return (named.length ? named : persons).map((o) => ({ index: o.index, name: o.name, label: base(o) || o.name, tall: o.look.size?.[1] || 1.8 }));
}

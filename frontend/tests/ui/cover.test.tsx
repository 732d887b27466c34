// @vitest-environment happy-dom
// What covers the page is all the keyboard reaches: the rest turns inert while it is open (live
// regions and layers drawn over covers excepted) and comes back when it closes, and focus goes
// back to the control that opened it.
import { useRef, useState } from 'preact/hooks';
import { act } from 'preact/test-utils';
import { afterEach, describe, expect, it } from 'vitest';
import { inertOutside, useCover } from '../../src/ui/cover';
import { click, mount } from '../support/dom';

afterEach(() => {
  document.body.innerHTML = '';
});

describe('inertOutside', () => {
  it('makes inert what stands beside the box and beside each of its ancestors, and nothing inside', () => {
    document.body.innerHTML = `
      <header id="header"><button id="help"></button><div id="layer"><div id="box"><button id="inside"></button></div><span id="beside"></span></div></header>
      <main id="main"></main><div id="live" aria-live="polite"></div><div id="over" data-over-covers><p id="badge"></p></div>
      <footer id="footer" inert></footer>`;
    const made = inertOutside(document.getElementById('box')!).map((e) => e.id);
    expect(made.sort()).toEqual(['beside', 'help', 'main']);
    expect(
      ['header', 'layer', 'box', 'inside', 'live', 'over', 'badge'].map((id) => (document.getElementById(id) as HTMLElement).inert ?? false),
    ).toEqual([false, false, false, false, false, false, false]);
  });
});

function Page() {
  const [open, setOpen] = useState(false);
  const opener = useRef<HTMLButtonElement>(null);
  return (
    <>
      <button id="open" ref={opener} onClick={() => setOpen(true)} />
      <button id="other" />
      {open && <Covering opener={opener} onClose={() => setOpen(false)} />}
    </>
  );
}

function Covering({ opener, onClose }: { opener: { current: HTMLButtonElement | null }; onClose(): void }) {
  const box = useRef<HTMLDivElement>(null);
  useCover(box, { returnTo: opener });
  return (
    <div role="dialog" ref={box}>
      <button id="close" onClick={onClose} />
    </div>
  );
}

describe('useCover', () => {
  it('turns the rest inert while open and gives focus back to the opener when it closes', () => {
    const view = mount(<Page />);
    const byId = (id: string) => view.container.querySelector<HTMLElement>(`#${id}`)!;
    click(byId('open'));
    expect(byId('other').inert).toBe(true);
    act(() => byId('close').focus());
    click(byId('close'));
    expect(byId('other').inert).toBe(false);
    expect(document.activeElement).toBe(byId('open'));
  });
});

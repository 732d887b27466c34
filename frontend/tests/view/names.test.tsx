// @vitest-environment happy-dom
// What a screen reader hears: buttons that do different things have different names, a meter's
// scale is not read out as a row of figures, and the phone layout has a heading to find.
import { afterEach, describe, expect, it } from 'vitest';
import { NarrowLayout, type NarrowLayoutProps } from '../../src/layout/narrow_layout';
import { DevicePanel } from '../../src/panel/device_panel';
import { mount, recordingCommands, withCommands } from '../support/dom';
import { testStore } from '../support/page_store';
import { device } from '../support/records';

const A = '10.0.0.7';
const NAME = 'mk8-0a1b2c';

afterEach(() => {
  document.body.innerHTML = '';
});

const accessibleName = (element: Element) => element.getAttribute('aria-label') ?? element.textContent;

describe('names', () => {
  it('gives each reset of the device panel a name of its own', () => {
    const { wrap } = testStore([device(A, NAME)]);
    const view = mount(
      wrap(
        withCommands(
          <DevicePanel
            selection={A}
            address={A}
            deviceCount={1}
            locked={false}
            aliases={{ [NAME]: 'Stage left' }}
            setAlias={() => undefined}
            orderCustomised={false}
            resetOrder={() => undefined}
            getChannelName={(_, i) => (i === 0 ? 'Kickdr' : null)}
            setChannelName={() => undefined}
          />,
          recordingCommands().commands,
        ),
      ),
    );
    const resets = [...view.container.querySelectorAll('button')].filter((b) => b.textContent === 'reset').map(accessibleName);
    expect(resets).toEqual(['Reset display name', 'Reset meter settings', 'Reset CH 01 name']);
  });

  it('heads the phone layout with the shown device, and hides the meter scales', () => {
    const { wrap } = testStore([device(A, NAME)]);
    const model: NarrowLayoutProps = {
      devices: [{ address: A, device_name: NAME }],
      interfaces: [],
      activeInterface: null,
      connected: true,
      select: () => undefined,
      selected: { address: A, device_name: NAME },
      selectedLocked: false,
      toggleSelectedLock: () => undefined,
      theme: 'light',
      toggleTheme: () => undefined,
      aliases: { [NAME]: 'Stage left' },
      getChannelName: () => null,
    };
    const view = mount(wrap(withCommands(<NarrowLayout {...model} />, recordingCommands().commands)));
    expect([...view.container.querySelectorAll('h1')].map((h) => h.textContent)).toEqual(['Stage left']);
    expect(view.container.querySelectorAll('.vu-scale[aria-hidden="true"]')).toHaveLength(8);
  });
});
